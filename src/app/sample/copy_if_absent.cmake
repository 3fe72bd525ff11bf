# cmake -DSOURCE=FILE -DTARGET=FILE -P copy_if_absent.cmake
# Puts the sample library beside the built program unless something of that name is there
# already, which may be the library its user has been filling.
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
