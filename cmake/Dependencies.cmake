# Libraries from Debian. Everything here is installed by scripts/install-deps.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
# AMR-NB speech codec for voice messages (its headers live under opencore-amrnb/).
pkg_check_modules(OPENCORE_AMRNB REQUIRED IMPORTED_TARGET opencore-amrnb)

# libunwind (local unwinding only) walks crash stacks inside the signal handler. Its library also
# exports the _Unwind_* ABI: the toolchain's libgcc_s is named first so that C++ exceptions keep
# unwinding through it.
pkg_check_modules(UNWIND REQUIRED libunwind)
add_library(twyn_unwind INTERFACE)
target_include_directories(twyn_unwind SYSTEM INTERFACE ${UNWIND_INCLUDE_DIRS})
target_compile_definitions(twyn_unwind INTERFACE UNW_LOCAL_ONLY)
target_link_libraries(twyn_unwind INTERFACE "-Wl,--push-state,--no-as-needed" gcc_s "-Wl,--pop-state"
                      ${UNWIND_LINK_LIBRARIES})

# Standalone Asio is header-only; keep it out of public headers.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(twyn_asio INTERFACE)
target_include_directories(twyn_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(twyn_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(twyn_asio INTERFACE Threads::Threads)

if(TWYN_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TWYN_BENCH)
  find_package(benchmark REQUIRED)
  # Reference for the serialisation benchmark only.
  find_package(Protobuf)
endif()

# Images, drawing and text (platform/graphics). Debian's OpenCV -dev packages ship no CMake or
# pkg-config files for single modules: find the headers and the libraries directly. The system
# links OpenCV's core and image processing only; its image codecs (which bring some 140 shared
# libraries) are for the tools that write test pictures and art and the photo benchmark
# (twyn_opencv_imgcodecs). PNG and JPEG go through libpng and libjpeg-turbo.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
add_library(twyn_opencv INTERFACE)
target_include_directories(twyn_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(twyn_opencv INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
find_library(OPENCV_IMGCODECS_LIBRARY opencv_imgcodecs REQUIRED)
add_library(twyn_opencv_imgcodecs INTERFACE)
target_link_libraries(twyn_opencv_imgcodecs INTERFACE ${OPENCV_IMGCODECS_LIBRARY} twyn_opencv)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
find_package(GIF REQUIRED)
find_package(Freetype REQUIRED)
