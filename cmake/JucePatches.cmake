# Small, reviewed fixes to JUCE's own plug-in wrappers. Each copies the one file it changes into
# the build folder, applies a patch from cmake/patches to the copy and points the format target at
# it; the installed JUCE stays untouched. Configuring fails when a patch no longer applies, and the
# test Build.JucePatchesApply checks the same against the installed JUCE on every test run.

set (zarvo_vst3_common_header "juce_audio_processors/format_types/juce_VST3Common.h")
set (zarvo_vst3_common_patch "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-input-mapping-by-reference.patch")

# The VST3 wrapper includes the header by its module path, so a copy earlier on the include path
# replaces it for that target alone.
function (zarvo_patch_vst3_wrapper target)
    get_target_property (modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set (original "${modules}/${zarvo_vst3_common_header}")
    set (copy "${CMAKE_BINARY_DIR}/juce-patched")

    file (REMOVE_RECURSE "${copy}")
    get_filename_component (folder "${copy}/${zarvo_vst3_common_header}" DIRECTORY)
    file (COPY "${original}" DESTINATION "${folder}")
    execute_process (COMMAND patch --forward --batch --silent -p1 -d "${copy}" -i "${zarvo_vst3_common_patch}"
                     RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "${zarvo_vst3_common_patch} no longer applies to ${original}:\n${output}")
    endif ()

    set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                  "${zarvo_vst3_common_patch}" "${original}")
    target_include_directories (${target} BEFORE PRIVATE "${copy}")
endfunction ()
