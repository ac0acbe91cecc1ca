# SPDX-License-Identifier: ISC
# The processing checks' variants of the test plug-in, for its Linux and
# its Windows builds: check_<format>_<behaviour>, every format's plug-ins
# processing for real, well-behaved (good; VST 2 also an instrument of its
# own) or with one fault a check must find, which sets TP_FINDING_<FAULT>.
# LADSPA and DSSI keep no state to load. LV2 variants are bundles.
set(OMBREL_CHECK_FINDINGS crash_in_process hang_in_process nan_output infinite_output denormal_on_silence gain_blowup
    crash_on_state_load leak_per_block busy_process)

# ombrel_check_variants(<list> <format>...): appends the variants of these formats to <list>.
function(ombrel_check_variants out)
    set(variants ${${out}})
    foreach(format IN LISTS ARGN)
        list(APPEND variants check_${format}_good)
        foreach(finding IN LISTS OMBREL_CHECK_FINDINGS)
            if(NOT (finding STREQUAL "crash_on_state_load" AND format MATCHES "^(ladspa|dssi)$"))
                list(APPEND variants check_${format}_${finding})
            endif()
        endforeach()
    endforeach()
    if("vst2" IN_LIST ARGN)
        list(APPEND variants check_vst2_instrument)
    endif()
    set(${out} ${variants} PARENT_SCOPE)
endfunction()

# ombrel_check_definitions(<target> <variant>): what a check_ variant compiles with.
function(ombrel_check_definitions target variant)
    if(NOT variant MATCHES "^check_([a-z0-9]+)_(.+)$")
        return()
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" format)
    string(TOUPPER "${CMAKE_MATCH_2}" behaviour)
    target_compile_definitions(${target} PRIVATE TP_CHECK TP_CHECK_${format})
    if(format MATCHES "^(VST3|CLAP)$")
        target_compile_definitions(${target} PRIVATE TP_${format})
    elseif(format STREQUAL "LV2")
        # Each bundle's plug-in its own URI, as checklv2/*.ttl.in spell it.
        target_compile_definitions(${target} PRIVATE TP_LV2_URI="urn:kestrune:tests:${variant}")
    endif()
    if(behaviour STREQUAL "INSTRUMENT")
        target_compile_definitions(${target} PRIVATE TP_CHECK_INSTRUMENT)
    elseif(NOT behaviour STREQUAL "GOOD")
        target_compile_definitions(${target} PRIVATE TP_FINDING_${behaviour})
    endif()
endfunction()
