# A fake interposer must reach Vulkan only through the loader it opens: any
# undefined vk* symbol would bind to whatever the process has (volk's variables
# of the same names in the client).
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[ \t]U[ \t]+vk[A-Za-z0-9_]*" vulkan "${undefined}")
if(vulkan)
  message(FATAL_ERROR "undefined Vulkan symbols in ${LIBRARY}: ${vulkan}")
endif()
if(NOT undefined MATCHES "dlsym")
  message(FATAL_ERROR "${LIBRARY} does not look up the loader itself (no dlsym)")
endif()
