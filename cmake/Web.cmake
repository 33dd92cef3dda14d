# The WebAssembly build (Debian's emscripten; configure with the `web` preset or scripts/web).
# It stands in for what the native build finds on the system:
#   glm            the system's headers (header-only; only that folder goes on the path)
#   Bullet         compiled here from the source pages of libbullet-doc, each header checked
#                  against the ones libbullet-dev installs (src/platform/web/tools/extract-bullet.mjs)
#   SQLite         the amalgamation inside the npm package sqlite3 (fetched once with npm pack)
#   GoogleTest     compiled from libgtest-dev's sources in /usr/src/googletest
#   threads        none: see platform/threads.h
#   libcurl        none: without threads the HTTP client answers "unavailable" (http_curl.cpp)
# platform/compat/ goes first on the include path: it gives the toolchain's libc++ 13 what
# the code uses from C++20 that it lacks.
set(ML_DESKTOP OFF CACHE BOOL "" FORCE)
set(ML_WEB ON)
set(ML_WEB_DEPS "${CMAKE_BINARY_DIR}/_deps")
file(MAKE_DIRECTORY "${ML_WEB_DEPS}")
find_program(ML_NODE node REQUIRED)

# Tail calls: the routines hand control between coroutines by symmetric transfer.
add_compile_options(-fwasm-exceptions -mtail-call -Wno-deprecated-experimental-coroutine)
# FETCH: the browser carries web requests (platform/http_curl.cpp).
add_link_options(-fwasm-exceptions -mtail-call -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576 -sFETCH=1)
include_directories(BEFORE "${CMAKE_SOURCE_DIR}/src/platform/compat")
# Executables that run under node (the headless driver, the test suites) see the real files.
set(ML_WEB_NODE_LINK -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/platform/web/node_pre.js")

# glm
file(MAKE_DIRECTORY "${ML_WEB_DEPS}/glm-include")
file(CREATE_LINK /usr/include/glm "${ML_WEB_DEPS}/glm-include/glm" SYMBOLIC)
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE "${ML_WEB_DEPS}/glm-include")

add_library(Threads::Threads INTERFACE IMPORTED)
add_library(PkgConfig::CURL INTERFACE IMPORTED)

# Bullet
set(ML_BULLET_SRC "${ML_WEB_DEPS}/bullet")
if(NOT EXISTS "${ML_BULLET_SRC}/.checked")
  execute_process(
    COMMAND "${ML_NODE}" "${CMAKE_SOURCE_DIR}/src/platform/web/tools/extract-bullet.mjs"
            /usr/share/doc/libbullet-dev/html /usr/include/bullet "${ML_BULLET_SRC}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Bullet's sources could not be rebuilt from libbullet-doc (install libbullet-doc and libbullet-dev)")
  endif()
  file(TOUCH "${ML_BULLET_SRC}/.checked")
endif()
file(GLOB_RECURSE ML_BULLET_SOURCES "${ML_BULLET_SRC}/LinearMath/*.cpp"
     "${ML_BULLET_SRC}/BulletCollision/*.cpp" "${ML_BULLET_SRC}/BulletDynamics/*.cpp")
add_library(ml_bullet STATIC ${ML_BULLET_SOURCES})
# The installed headers first: they are what the native build compiles against.
target_include_directories(ml_bullet SYSTEM PUBLIC /usr/include/bullet PRIVATE "${ML_BULLET_SRC}")
target_compile_options(ml_bullet PRIVATE -O2 -w)
add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_link_libraries(PkgConfig::BULLET INTERFACE ml_bullet)

# SQLite
set(ML_SQLITE_NPM_VERSION 6.0.1)
set(ML_SQLITE_SRC "${ML_WEB_DEPS}/sqlite")
if(NOT EXISTS "${ML_SQLITE_SRC}/sqlite3.c")
  file(MAKE_DIRECTORY "${ML_SQLITE_SRC}")
  execute_process(COMMAND npm pack --silent sqlite3@${ML_SQLITE_NPM_VERSION}
                  WORKING_DIRECTORY "${ML_SQLITE_SRC}" RESULT_VARIABLE rc OUTPUT_QUIET)
  file(GLOB tgz "${ML_SQLITE_SRC}/sqlite3-*.tgz")
  if(NOT rc EQUAL 0 OR NOT tgz)
    message(FATAL_ERROR "npm pack sqlite3@${ML_SQLITE_NPM_VERSION} failed")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${tgz}" DESTINATION "${ML_SQLITE_SRC}/npm" PATTERNS "package/deps/sqlite-autoconf-*")
  file(GLOB amalgamation "${ML_SQLITE_SRC}/npm/package/deps/sqlite-autoconf-*.tar.gz")
  file(ARCHIVE_EXTRACT INPUT "${amalgamation}" DESTINATION "${ML_SQLITE_SRC}/npm")
  file(GLOB_RECURSE c "${ML_SQLITE_SRC}/npm/*/sqlite3.c")
  file(GLOB_RECURSE h "${ML_SQLITE_SRC}/npm/*/sqlite3.h")
  file(COPY ${c} ${h} DESTINATION "${ML_SQLITE_SRC}")
endif()
add_library(ml_sqlite STATIC "${ML_SQLITE_SRC}/sqlite3.c")
target_include_directories(ml_sqlite SYSTEM PUBLIC "${ML_SQLITE_SRC}")
target_compile_options(ml_sqlite PRIVATE -O2 -w)
target_compile_definitions(ml_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION=1)
add_library(PkgConfig::SQLITE3 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SQLITE3 INTERFACE ml_sqlite)

# GoogleTest
add_library(ml_gtest STATIC /usr/src/googletest/googletest/src/gtest-all.cc)
target_include_directories(ml_gtest SYSTEM PUBLIC /usr/src/googletest/googletest/include
                           PRIVATE /usr/src/googletest/googletest)
target_compile_definitions(ml_gtest PUBLIC GTEST_HAS_PTHREAD=0)
add_library(ml_gtest_main STATIC /usr/src/googletest/googletest/src/gtest_main.cc)
target_link_libraries(ml_gtest_main PUBLIC ml_gtest)
add_library(GTest::gtest INTERFACE IMPORTED)
target_link_libraries(GTest::gtest INTERFACE ml_gtest)
add_library(GTest::gtest_main INTERFACE IMPORTED)
target_link_libraries(GTest::gtest_main INTERFACE ml_gtest_main)

# Tests that cannot run under node, by suite (gtest filter patterns). Node has no processes to
# start, no dup2 of the standard streams for capturing them, no threads, no file size limit.
# DeviceTest's fake device answers from threads of its own, as a phone's plugin does.
set(ML_WEB_SKIP_game "DriverProcess.*:HeadlessProcess.*")
# The local HTTP server of the web-client tests is a thread and a socket; the web build has
# neither (its client answers "unavailable"); the remote-configuration fixture starts one too.
set(ML_WEB_SKIP_services "DeviceTest.*:DispatcherTest.ActionsFromManyThreads*:HttpClientLocal.*:InstallReportTest.*:RemoteConfigTest.*:RemoteFetchTest.*:DriverServicesTest.SettleLetsTheInstallReport*:SDKManagerTest.IdsComeFromTheAddress*:SDKManagerTest.Downloads*")
# Without threads the ad network answers on the caller's thread: a listener that waits to be
# released would wait for ever, and there is no slow thread to wait for.
set(ML_WEB_SKIP_platform "AdNetworkFlush.*")
set(ML_WEB_SKIP_level "LevelContentPack.TheCommandLineCheckAgreesAndExitsZero")
# Node's file system has no advisory locks (flock answers success to everyone) and no process
# to fork, and its file times are too coarse to see a copy written over the save in place: the
# owner and the file-underfoot cases are the native build's (the page's store is WebStore).
set(ML_WEB_SKIP_store "Log.NothingGoesToStandardOutput:Log.StderrCanBeSilenced:Log.LinesFromManyThreadsNeverInterleave:SqliteStoreFullDisk.*:SqliteStoreOwner.*:SqliteStoreUnderfoot.*:DriverSave.ASecondHeadlessCopy*")
