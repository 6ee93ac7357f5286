# cmake -DSOURCE=dir -DDESTINATION=dir -P copy_tree.cmake: copies SOURCE into
# DESTINATION when SOURCE exists, keeping time stamps so unchanged files are skipped.
if(EXISTS "${SOURCE}")
  file(COPY "${SOURCE}" DESTINATION "${DESTINATION}")
endif()
