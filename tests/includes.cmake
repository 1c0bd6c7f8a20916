# Fails when a source includes a folder above its own. The order, lowest first:
#   app, data      the ground: helpers, settings, dialogs, the database and its statements
#   link           the phone link and the messaging channel
#   files          the file link and the recordings (uses link's channel)
#   work           the agent's work without a window: working record, result press
#   desk           the main window, its panels and the windows of the call flow
#   windows        the phone book's windows (use desk's grids and export)
#   entry          main.cpp and the client: the one place that knows every window
# A folder may include its own and any lower one. Besides, a class's methods are defined
# in the folder that declares the class. Run: cmake -DROOT=<source dir> -P this.
cmake_minimum_required(VERSION 3.25)

set(ranks app 0 data 0 link 1 files 2 work 3 desk 4 windows 5 entry 6)
set(folders app data link files work desk windows entry)

function(rank_of folder out)
    list(FIND ranks ${folder} i)
    if(i EQUAL -1)
        set(${out} -1 PARENT_SCOPE)
    else()
        math(EXPR j "${i} + 1")
        list(GET ranks ${j} r)
        set(${out} ${r} PARENT_SCOPE)
    endif()
endfunction()

set(failures "")
foreach(folder ${folders})
    file(GLOB sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        rank_of(${folder} own)
        file(STRINGS ${ROOT}/${source} lines REGEX "^#include \"[a-z]+/")
        foreach(line ${lines})
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" target "${line}")
            rank_of(${target} theirs)
            if(theirs GREATER own)
                list(APPEND failures "${source}: ${line} (${folder} is below ${target})")
            endif()
        endforeach()
    endforeach()
endforeach()

# Where each class is declared.
foreach(folder ${folders})
    file(GLOB headers ${ROOT}/${folder}/*.h)
    foreach(header ${headers})
        file(STRINGS ${header} lines REGEX "^(class|struct) [A-Za-z_0-9]+( final)? *[:{]")
        foreach(line ${lines})
            string(REGEX REPLACE "^(class|struct) ([A-Za-z_0-9]+).*" "\\2" name "${line}")
            set(declared_${name} ${folder})
        endforeach()
    endforeach()
endforeach()
foreach(folder ${folders})
    file(GLOB sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${ROOT}/${source} lines REGEX "^[A-Za-z_].*[ *&]?([A-Z][A-Za-z_0-9]*)::~?[A-Za-z_][A-Za-z_0-9]*\\(")
        foreach(line ${lines})
            string(REGEX MATCH "([A-Z][A-Za-z_0-9]*)::~?[A-Za-z_][A-Za-z_0-9]*\\(" def "${line}")
            string(REGEX REPLACE "::.*" "" name "${def}")
            if(DEFINED declared_${name} AND NOT declared_${name} STREQUAL folder)
                list(APPEND failures
                     "${source}: defines ${name}::, which ${declared_${name}}/ declares")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "the folders' rules are broken:\n${text}")
endif()
message(STATUS "every folder includes only its own and lower ones and defines only its own classes")
