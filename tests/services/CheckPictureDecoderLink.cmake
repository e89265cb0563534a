# cmake -DPROGRAM=<file> -DNM=<nm> -P CheckPictureDecoderLink.cmake
# The program decodes pictures with the project's own stb_image unit
# (services/StbImage.cpp), whose allocator zeroes what it hands out: no
# stb_image decoding function may come from the system's libstb instead.
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
if(NOT symbols MATCHES "stb_image::loadRgbaFromMemory")
  message(FATAL_ERROR "${PROGRAM} holds no stb_image::loadRgbaFromMemory: it does not decode with the project's unit")
endif()
# stb_image's functions (stbi_load..., stbi_info..., stbi_zlib_decode...), not
# stb_image_write's (stbi_write...), taken from a library.
string(REGEX MATCHALL "[ \t]+[Uw][ \t]+stbi_[^\n]*" imported "${symbols}")
list(FILTER imported EXCLUDE REGEX "stbi_write")
if(imported)
  list(JOIN imported "\n" listed)
  message(FATAL_ERROR "${PROGRAM} takes stb_image from a library:\n${listed}")
endif()
