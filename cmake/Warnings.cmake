# Compiler warnings. -Wall -Wextra on every file; with ZIMVEL_WERROR (the default) a warning in
# the project's own code fails the build. Qt's headers come in as system headers and never warn;
# the code moc generates is exempt too (zimvel_moc_warnings_not_errors). A packager building
# with another compiler turns the errors off: -DZIMVEL_WERROR=OFF.
option(ZIMVEL_WERROR "Treat compiler warnings in zimvel's own code as errors" ON)

add_compile_options(-Wall -Wextra)
if(ZIMVEL_WERROR)
    add_compile_options(-Werror)
endif()

# Moc's output of every target made in dir and below stays at warnings: mocs_compilation.cpp
# (the headers' moc files) and the .moc files a source includes, which live in the target's
# autogen include folder, here read as a system folder. Called once, after every target.
function(zimvel_moc_warnings_not_errors dir)
    if(NOT ZIMVEL_WERROR)
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
            continue()
        endif()
        get_target_property(automoc ${target} AUTOMOC)
        if(NOT automoc)
            continue()
        endif()
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(autogen ${binary_dir}/${target}_autogen)
        set_source_files_properties(${autogen}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                    PROPERTIES COMPILE_OPTIONS -Wno-error)
        target_include_directories(${target} SYSTEM PRIVATE ${autogen}/include)
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        zimvel_moc_warnings_not_errors(${subdir})
    endforeach()
endfunction()
