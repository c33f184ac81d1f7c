# Read by cpack once for each generator: which install components make which products. Every
# file of them carries the release's time, whenever they are built.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TEVRAK_SOURCE_DATE_EPOCH})
if(CPACK_GENERATOR STREQUAL "TGZ")
  # The archive unpacks into one folder of its own name.
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL archive)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "DEB")
  # One package for each component.
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ${CPACK_TEVRAK_DEBIAN_COMPONENTS})
endif()
