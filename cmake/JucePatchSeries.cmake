# The small, reviewed fixes to JUCE's own plug-in wrappers, in the order they apply: each entry is
# the JUCE module file it changes (relative to the modules folder), "|", and its patch in
# cmake/patches. Used at configure time (JucePatches.cmake) and by the test that checks the
# patches against the JUCE installed now (CheckJucePatches.cmake).
set (zarvo_juce_patch_series
    "juce_audio_processors/format_types/juce_VST3Common.h|juce-vst3-input-mapping-by-reference.patch"
    "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp|juce-lv2-unconnected-inputs-read-silence.patch"
    "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp|juce-lv2-valid-metadata.patch"
    "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp|juce-lv2-cleanup-under-message-lock.patch"
    "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp|juce-lv2-bypass-set-on-change.patch"
    "juce_audio_processors/utilities/juce_FlagCache.h|juce-flag-cache-skips-empty-words.patch"
    "juce_audio_devices/native/juce_linux_JackAudio.cpp|juce-jack-port-per-opened-channel.patch"
    "juce_audio_plugin_client/utility/juce_LinuxMessageThread.h|juce-linux-message-thread-sleeps-until-work.patch"
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp|juce-vst3-event-loop-header-once.patch"
    "juce_gui_basics/native/juce_linux_Windowing.cpp|juce-linux-no-clear-under-opaque-window.patch")

set (zarvo_juce_patches_folder "${CMAKE_CURRENT_LIST_DIR}/patches")

# Copies every file the series changes from the modules folder into destination (same relative
# paths) and applies the patches there in order. Sets result_var to an empty string on success,
# else to what went wrong. The installed JUCE stays untouched.
function (zarvo_apply_juce_patches modules destination result_var)
    file (REMOVE_RECURSE "${destination}")
    set (copied "")
    foreach (entry IN LISTS zarvo_juce_patch_series)
        string (REPLACE "|" ";" parts "${entry}")
        list (GET parts 0 module_file)
        list (GET parts 1 patch_name)
        set (patch "${zarvo_juce_patches_folder}/${patch_name}")

        if (NOT module_file IN_LIST copied)
            get_filename_component (folder "${destination}/${module_file}" DIRECTORY)
            file (COPY "${modules}/${module_file}" DESTINATION "${folder}")
            list (APPEND copied "${module_file}")
        endif ()

        execute_process (COMMAND patch --forward --batch --silent -p1 -d "${destination}" -i "${patch}"
                         RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if (NOT status EQUAL 0)
            set (${result_var} "${patch} no longer applies to ${modules}/${module_file}:\n${output}" PARENT_SCOPE)
            return ()
        endif ()
    endforeach ()
    set (${result_var} "" PARENT_SCOPE)
endfunction ()
