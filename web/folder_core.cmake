# Writes folder-core.js: the core's module, gzipped, as base64 in one variable, for the page
# opened from its folder, where it cannot fetch tesmira-core.wasm.
#   cmake -DGZIP=... -DBASE64=... -DWASM=tesmira-core.wasm -DOUT=folder-core.js -P folder_core.cmake
execute_process(COMMAND ${GZIP} -9 -n -c ${WASM} OUTPUT_FILE ${OUT}.gz RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${WASM}")
endif()
execute_process(COMMAND ${BASE64} -w 0 ${OUT}.gz OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "base64 failed on ${OUT}.gz")
endif()
file(REMOVE ${OUT}.gz)
file(WRITE ${OUT} "// The core's module for a page opened from its folder: tesmira-core.wasm, gzipped, in base64.\nvar TesmiraFolderCore = \"${text}\";\n")
