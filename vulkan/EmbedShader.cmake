# Writes one shader source into a header as a raw string literal:
#   cmake -DSOURCE=<file> -DOUTPUT=<header> -DNAME=<variable> -P EmbedShader.cmake
file(READ ${SOURCE} text)
string(FIND "${text}" ")glsl\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds the literal's closing delimiter")
endif()
file(WRITE ${OUTPUT}.tmp "// Made at build time from ${SOURCE}.\n#pragma once\ninline constexpr const char ${NAME}[] = R\"glsl(${text})glsl\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
