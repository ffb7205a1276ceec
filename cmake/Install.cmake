# Installs the library, its public headers, a CMake package (QuarvoResource, target
# Quarvo::Resource) and a pkg-config file (quarvo-resource).
include(CMakePackageConfigHelpers)

set(QUARVO_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuarvoResource)

install(TARGETS QuarvoResource
    EXPORT QuarvoResourceTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
install(EXPORT QuarvoResourceTargets
    NAMESPACE Quarvo::
    DESTINATION ${QUARVO_CMAKE_INSTALL_DIR})

configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/QuarvoResourceConfig.cmake.in
    ${PROJECT_BINARY_DIR}/QuarvoResourceConfig.cmake
    INSTALL_DESTINATION ${QUARVO_CMAKE_INSTALL_DIR})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/QuarvoResourceConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/QuarvoResourceConfig.cmake
    ${PROJECT_BINARY_DIR}/QuarvoResourceConfigVersion.cmake
    DESTINATION ${QUARVO_CMAKE_INSTALL_DIR})

# The prefix is found relative to the .pc file, so the package works wherever it is installed.
file(RELATIVE_PATH QUARVO_PC_PREFIX_FROM_PCFILEDIR
    "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarvo-resource.pc.in
    ${PROJECT_BINARY_DIR}/quarvo-resource.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quarvo-resource.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
