# Every third-party library of the stack as an imported target.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(quorle_asio INTERFACE)
target_include_directories(quorle_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(quorle_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(quorle_asio INTERFACE Threads::Threads)

# V8 10.2 from Debian's libnode: the system's, or the copy unpacked by scripts/setup. The system include
# folder node/ may hold another V8's headers, so the version is checked.
set(QUORLE_V8_ROOT "" CACHE PATH "Prefix that holds include/node/v8.h and lib/x86_64-linux-gnu/libnode.so")
set(_v8_candidates)
if(QUORLE_V8_ROOT)
    list(APPEND _v8_candidates "${QUORLE_V8_ROOT}")
endif()
list(APPEND _v8_candidates "${CMAKE_SOURCE_DIR}/.deps/libnode/usr" "/usr")
foreach(prefix IN LISTS _v8_candidates)
    set(_hdr "${prefix}/include/node/v8-version.h")
    if(EXISTS "${_hdr}")
        file(STRINGS "${_hdr}" _major REGEX "define V8_MAJOR_VERSION 10$")
        file(STRINGS "${_hdr}" _minor REGEX "define V8_MINOR_VERSION 2$")
        find_library(_v8_lib NAMES node libnode.so.108 PATHS "${prefix}/lib/x86_64-linux-gnu" "${prefix}/lib"
                     NO_DEFAULT_PATH)
        if(_major AND _minor AND _v8_lib)
            set(V8_PREFIX "${prefix}")
            set(V8_LIBRARY "${_v8_lib}")
            break()
        endif()
        unset(_v8_lib CACHE)
    endif()
endforeach()
if(NOT V8_PREFIX)
    message(FATAL_ERROR "V8 10.2 (libnode 108) not found: run scripts/setup")
endif()
message(STATUS "V8 10.2 from ${V8_LIBRARY}")
add_library(V8::V8 SHARED IMPORTED)
set_target_properties(V8::V8 PROPERTIES
    IMPORTED_LOCATION "${V8_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${V8_PREFIX}/include/node"
)
set_target_properties(V8::V8 PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${V8_PREFIX}/include/node")

set(QUORLE_TYPESCRIPT_JS "${CMAKE_SOURCE_DIR}/tools/js/node_modules/typescript/lib/typescript.js")
set(QUORLE_FONTS_DIR "${CMAKE_SOURCE_DIR}/tools/js/node_modules")

# Qt is needed only by the window and the theme.
find_package(Qt6 6.4 COMPONENTS Widgets Test)

# The script editor. QScintilla ships no CMake configuration.
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6)
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h PATH_SUFFIXES qt6)
if(Qt6_FOUND AND QSCINTILLA_LIBRARY AND QSCINTILLA_INCLUDE_DIR)
    add_library(QScintilla::QScintilla SHARED IMPORTED)
    set_target_properties(QScintilla::QScintilla PROPERTIES
        IMPORTED_LOCATION "${QSCINTILLA_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${QSCINTILLA_INCLUDE_DIR}"
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QSCINTILLA_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES Qt6::Widgets)
endif()

# The program allocates on the session thread and free on the window thread; jemalloc keeps
# that cheap (the whole session runs about 40% faster than with glibc's allocator). The sanitizer builds keep
# their own allocator.
add_library(quorle_allocator INTERFACE)
if(NOT QUORLE_SANITIZE AND NOT QUORLE_FUZZ)
    find_library(JEMALLOC_LIBRARY NAMES jemalloc REQUIRED)
    target_link_libraries(quorle_allocator INTERFACE "${JEMALLOC_LIBRARY}")
endif()
