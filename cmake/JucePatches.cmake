# Small, reviewed fixes to JUCE's own plug-in wrappers (the series in JucePatchSeries.cmake). The
# files they change are copied into the build folder and patched there, and the format targets are
# pointed at the copies; the installed JUCE stays untouched. Configuring fails when a patch no longer
# applies, and the test Build.JucePatchesApply checks the same against the installed JUCE on every
# test run.
include ("${CMAKE_CURRENT_LIST_DIR}/JucePatchSeries.cmake")

set (zarvo_juce_patched "${CMAKE_BINARY_DIR}/juce-patched")

function (zarvo_patch_juce_wrappers)
    get_target_property (modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    # Patched in a scratch folder and copied over only where the result changed: a patched file
    # keeps its time, so configuring again (every script does) recompiles none of the wrappers.
    set (scratch "${CMAKE_BINARY_DIR}/juce-patched-scratch")
    zarvo_apply_juce_patches ("${modules}" "${scratch}" problem)
    if (problem)
        message (FATAL_ERROR "${problem}")
    endif ()

    foreach (entry IN LISTS zarvo_juce_patch_series)
        string (REPLACE "|" ";" parts "${entry}")
        list (GET parts 0 module_file)
        list (GET parts 1 patch_name)
        get_filename_component (folder "${zarvo_juce_patched}/${module_file}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")
        file (COPY_FILE "${scratch}/${module_file}" "${zarvo_juce_patched}/${module_file}" ONLY_IF_DIFFERENT)
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                      "${zarvo_juce_patches_folder}/${patch_name}" "${modules}/${module_file}")
    endforeach ()
endfunction ()

# Copies a module's unit into the patched folder and has the library (a JUCE interface library)
# compile the copy instead, so that the unit's includes relative to itself find the patched files
# beside it. Configuring fails when JUCE no longer builds the unit there.
function (zarvo_compile_unit_copy library unit)
    get_target_property (modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    get_filename_component (folder "${zarvo_juce_patched}/${unit}" DIRECTORY)
    file (COPY "${modules}/${unit}" DESTINATION "${folder}")

    get_target_property (sources ${library} INTERFACE_SOURCES)
    list (FIND sources "${modules}/${unit}" found)
    if (found LESS 0)
        message (FATAL_ERROR "${library} no longer builds ${modules}/${unit}: update cmake/JucePatches.cmake")
    endif ()
    list (REMOVE_AT sources ${found})
    list (APPEND sources "${zarvo_juce_patched}/${unit}")
    set_target_properties (${library} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction ()

# The VST3 wrapper includes the header by its module path, so the patched copy earlier on the
# include path replaces it for that target alone.
function (zarvo_use_patched_vst3_wrapper target)
    target_include_directories (${target} BEFORE PRIVATE "${zarvo_juce_patched}")
endfunction ()

# The LV2 wrapper's unit includes its client source by a path relative to itself, so the unit is
# copied beside the patched client and JUCE's LV2 wrapper library compiles the copy instead. The
# client includes the message thread by its module path: the patched copy earlier on the include
# path replaces it.
function (zarvo_use_patched_lv2_wrapper)
    target_include_directories (ZarvoEQ_LV2 BEFORE PRIVATE "${zarvo_juce_patched}")
    zarvo_compile_unit_copy (juce_audio_plugin_client_LV2 "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
endfunction ()

# The VST3 and VST2 wrappers include the plug-in client's utility headers by paths relative to
# themselves, the patched message thread among them. Their units and wrappers are copied beside a
# copy of those headers (the patched ones kept), and each format's library compiles the copy.
# kind: JUCE's name of the format (VST3, VST); unit: the format's unit's suffix (VST3, VST2).
function (zarvo_use_patched_wrapper_utilities kind unit_suffix wrapper)
    get_target_property (modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set (client "juce_audio_plugin_client")
    get_filename_component (wrapper_folder "${zarvo_juce_patched}/${client}/${wrapper}" DIRECTORY)
    # A wrapper that the series patches is there already.
    string (FIND "${zarvo_juce_patch_series}" "${client}/${wrapper}|" patched)
    if (patched LESS 0)
        file (COPY "${modules}/${client}/${wrapper}" DESTINATION "${wrapper_folder}")
    endif ()
    file (COPY "${modules}/${client}/utility/" DESTINATION "${zarvo_juce_patched}/${client}/utility"
          PATTERN "juce_LinuxMessageThread.h" EXCLUDE)
    zarvo_compile_unit_copy (${client}_${kind} "${client}/${client}_${unit_suffix}.cpp")
endfunction ()

# The audio devices unit includes its JACK source by a path relative to itself, so the unit is copied
# beside the patched JACK source and compiled from there, finding the rest of the module through an
# include path of its own. JUCE_JACK is read by this unit alone: it is set here, and nothing else
# JUCE or the product compiles changes.
function (zarvo_use_patched_jack_device)
    get_target_property (modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set (unit "juce_audio_devices/juce_audio_devices.cpp")
    zarvo_compile_unit_copy (juce_audio_devices "${unit}")
    set_source_files_properties ("${zarvo_juce_patched}/${unit}" DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTIES
                                 COMPILE_DEFINITIONS JUCE_JACK=1
                                 INCLUDE_DIRECTORIES "${modules}/juce_audio_devices")
endfunction ()

# The GUI unit includes its Linux windowing source by a path relative to itself, so, as with the JACK
# device, the unit is copied beside the patched source and finds the rest of its module through an include
# path of its own. The windowing change concerns painting alone.
function (zarvo_use_patched_linux_windowing)
    zarvo_compile_unit_copy (juce_gui_basics "juce_gui_basics/juce_gui_basics.cpp")
    zarvo_find_patched_gui_unit_from_here ()
endfunction ()

# Source properties belong to the folder whose targets compile the source: a folder with a target of its
# own that compiles JUCE's GUI unit (the plug-in host) says so here too.
function (zarvo_find_patched_gui_unit_from_here)
    get_target_property (modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties ("${zarvo_juce_patched}/juce_gui_basics/juce_gui_basics.cpp"
                                 DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTIES
                                 INCLUDE_DIRECTORIES "${modules}/juce_gui_basics")
endfunction ()
