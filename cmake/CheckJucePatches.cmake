# cmake -DMODULES=<JUCE modules folder> -DDESTINATION=<scratch folder> -P CheckJucePatches.cmake
# Applies the whole patch series to copies of the installed JUCE files, as configuring does, and
# fails when a patch no longer applies. The scratch folder is removed afterwards.
cmake_minimum_required (VERSION 3.22)

include ("${CMAKE_CURRENT_LIST_DIR}/JucePatchSeries.cmake")

zarvo_apply_juce_patches ("${MODULES}" "${DESTINATION}" problem)
file (REMOVE_RECURSE "${DESTINATION}")
if (problem)
    message (FATAL_ERROR "${problem}")
endif ()
