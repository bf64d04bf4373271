# The one version a user sees. qz-deess --version, the About box, the manual
# page and the package names all take it from the project version; the vendor
# version the plug-in reports to hosts is a separate number and stays put.
configure_file(${CMAKE_CURRENT_LIST_DIR}/qzversion.h.in ${CMAKE_BINARY_DIR}/generated/qzversion.h
               @ONLY)
add_library(qz_version INTERFACE)
target_include_directories(qz_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
