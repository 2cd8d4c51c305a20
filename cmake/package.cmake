# cpack -G DEB: a Debian package whose library dependencies (libc, libstdc++,
# libtiff, zlib) dpkg-shlibdeps reads off the binary.
set(CPACK_PACKAGE_NAME talvex)
set(CPACK_PACKAGE_VENDOR "talvex")
set(CPACK_PACKAGE_CONTACT "talvex developers <talvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereographic projection of virus capsid maps and surface residues")
set(CPACK_PACKAGE_DESCRIPTION
    "talvex projects the density of a spherical virus map along radial directions\n\
onto a stereographic PostScript page, as contours or colours, and draws a\n\
roadmap of the capsid's surface residues from an atomic model, with its\n\
symmetry axes and asymmetric-unit borders.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libtiff.so.N is opened when a TIFF map is read, out of dpkg-shlibdeps's
# sight: Debian names its package libtiffN.
if(TALVEX_LIBTIFF_SONAME MATCHES "^libtiff\\.so\\.([0-9]+)$")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtiff${CMAKE_MATCH_1}")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ghostscript)
include(CPack)
