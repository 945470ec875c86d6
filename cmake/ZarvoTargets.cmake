# Helpers shared by the front ends that link the product library.

# Links a front end (tool, tests, benchmarks) against the one product library. The JUCE module
# headers are re-exported here the same way JUCE does it for its own format wrappers: linking the
# modules publicly would compile them a second time.
function (zarvo_link_core target)
    target_link_libraries (${target} PRIVATE ZarvoEQ)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:ZarvoEQ,INCLUDE_DIRECTORIES>)
endfunction ()
