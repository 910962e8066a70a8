# Quicker builds where the machine has the tools, the same program either way:
# - ccache, when installed and no compiler launcher was chosen: a build of the same sources with
#   the same flags in another folder of the same tree (the README's package build after
#   scripts/run.sh's) takes its objects from the cache. Paths under the source tree are hashed
#   relative to it, so two build folders share them.
# - lld, when installed: the many test programs link in a fraction of the time.
# - unity builds: a target's sources compiled sixteen to a file, so the toolkit's headers are read
#   once for sixteen sources instead of once for each; a build from scratch takes about a third
#   of the time. A source with options of its own (the receiver's, built optimised) is compiled
#   alone. Each source still has to include what it uses: -DZIMVEL_UNITY_BUILD=OFF compiles one
#   source at a time, as the fuzz targets' build does.
option(ZIMVEL_BUILD_CACHE "Compile through ccache when it is installed" ON)
if(ZIMVEL_BUILD_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(ZIMVEL_CCACHE ccache)
    if(ZIMVEL_CCACHE)
        set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
            CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${ZIMVEL_CCACHE})
    endif()
endif()

option(ZIMVEL_FAST_LINKER "Link with lld when it is installed" ON)
if(ZIMVEL_FAST_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld ZIMVEL_HAS_LLD)
    if(ZIMVEL_HAS_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

option(ZIMVEL_UNITY_BUILD "Compile each target's sources sixteen to a file" ON)
if(ZIMVEL_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
