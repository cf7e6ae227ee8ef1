# Every outside library comes from a Debian package (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(pugixml 1.13 REQUIRED CONFIG)
find_package(glog 0.6 REQUIRED CONFIG)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
find_package(GTest 1.12 REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
if(TESSARYN_BENCH)
  find_package(benchmark 1.7 REQUIRED)
  # FFTW is GPL: it serves only as a yardstick in the benchmarks, never in the product.
  pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)
endif()
# The update downloads (HTTPS with certificate checks).
find_package(CURL REQUIRED)
# The USB controller's second-stage loader is an 8051 program (optional: a prebuilt record
# table is used when the compiler is missing).
find_program(SDCC_PROGRAM sdcc)
