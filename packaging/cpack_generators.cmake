# Read by cpack for each generator. The .deb holds the components of a
# plain install less the licence, plus the debian one, in one package;
# the archives hold what a plain install does.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified debian)
endif()
