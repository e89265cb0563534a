# Window, OpenGL loader and the user-interface library.
find_package(glfw3 3.3 REQUIRED)                                  # target: glfw
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET GLOBAL imgui)    # Debian's Dear ImGui 1.86 (+ stb)

# OpenGL 3.3 core entry points, generated at build time from glad's bundled
# registry (no network). Debian's ImGui OpenGL3 backend keeps its own prefixed loader.
find_program(GLAD_EXECUTABLE glad REQUIRED)
set(VLM_GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${VLM_GLAD_DIR}/src/gl.c ${VLM_GLAD_DIR}/include/glad/gl.h ${VLM_GLAD_DIR}/include/KHR/khrplatform.h
  COMMAND ${GLAD_EXECUTABLE} --quiet --reproducible --api gl:core=3.3 --extensions= --out-path ${VLM_GLAD_DIR} c
  COMMENT "Generating the OpenGL 3.3 loader"
  VERBATIM)
add_library(vlm_glad STATIC ${VLM_GLAD_DIR}/src/gl.c)
target_include_directories(vlm_glad SYSTEM PUBLIC ${VLM_GLAD_DIR}/include)
target_link_libraries(vlm_glad PUBLIC ${CMAKE_DL_LIBS})

# The user-interface library with its GLFW platform and OpenGL 3 renderer backends.
add_library(vlm_imgui INTERFACE)
target_link_libraries(vlm_imgui INTERFACE PkgConfig::IMGUI glfw)
target_include_directories(vlm_imgui SYSTEM INTERFACE /usr/include/imgui/backends)
