# The full run (./scripts/test): every stage of the test command, a CTest
# test each, so that CTest orders them by what each needs, runs them side by
# side and reports each, a failing one hiding only those that need it. Each
# release is tested in a kept root of its own (scripts/in-release), this
# machine's release with every stage, the others with the dev build and the
# package's tests; but the Windows program is built and tested only in the
# root of the release that makes it (windows_release). Each
# stage leaves its tests' results in JUnit in build/results, which
# scripts/test adds up (scripts/stage-results).
#
# The compiler-bound stages (HEAVY) each take one of the two slots of the
# resource "compilers" (cmake/stage-resources.json, which the full test
# preset names), so that at most two run at once whatever the number of
# processors, beside what waits on display servers, emulation, Wine and the
# network. So a build and its tests are two stages: the tests, which mostly
# wait, run without a slot (their stage builds again, which finds nothing
# to do). Qt for Windows, the Windows release's package stage, which needs
# it, and that release's autopkgtest are the longest chain: Qt needs only
# the base root, and the other compiler-bound stages come after every root,
# so that the costliest (COST) claims the slots first.
# Each stage runs through scripts/stage-log, which keeps its output in
# build/logs/NAME.log, prints a line for it, and notes when it started and
# ended in build/results/timeline.txt, which scripts/stage-results reads.
enable_testing()
execute_process(
    COMMAND bash -c "source scripts/packages.sh && echo \"$debian_release;$windows_release;\${supported_releases[*]};\${cross_architectures[*]}\""
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE releases OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
list(POP_FRONT releases this_release)
list(POP_FRONT releases windows_release)
list(POP_FRONT releases supported)
list(POP_FRONT releases cross)
separate_arguments(supported UNIX_COMMAND "${supported}")
separate_arguments(cross UNIX_COMMAND "${cross}")
set(in_release ${PROJECT_SOURCE_DIR}/scripts/in-release)
set(stage_log ${PROJECT_SOURCE_DIR}/scripts/stage-log)
file(WRITE ${CMAKE_BINARY_DIR}/stages-with-results.txt "")

# stage(<name> <release> [ISOLATED] [HEAVY | TIMED] [RESULTS] [COST n]
#       [PACKAGES group...] [NEEDS fixture...] [AFTER test...] [SETS fixture]
#       COMMAND arg...): a command in the release's root (scripts/in-release
# run), which needs the root's base and the packages of each group
# (stage_packages in scripts/packages.sh). TIMED: its tools keep fixed
# deadlines, so it runs ahead of the others (scripts/stage-log).
function(stage name release)
    cmake_parse_arguments(PARSE_ARGV 2 arg "ISOLATED;HEAVY;TIMED;RESULTS" "SETS;COST" "PACKAGES;NEEDS;AFTER;COMMAND")
    set(kind light)
    if(arg_HEAVY)
        set(kind heavy)
    elseif(arg_TIMED)
        set(kind timed)
    endif()
    set(run ${stage_log} ${name} ${kind} ${in_release} ${release} run)
    if(arg_ISOLATED)
        list(APPEND run --isolated)
    endif()
    if(arg_RESULTS)
        list(APPEND run --results ${name})
        file(APPEND ${CMAKE_BINARY_DIR}/stages-with-results.txt "${name}\n")
    endif()
    add_test(NAME ${name} COMMAND ${run} ${arg_COMMAND})
    set(after ${arg_AFTER})
    if(arg_HEAVY)
        # Only an order: a run of one release's stages makes no other root.
        list(APPEND after ${every_root})
        set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS compilers:1)
    endif()
    set(needs root-base-${release} ${arg_NEEDS})
    foreach(group IN LISTS arg_PACKAGES)
        list(APPEND needs root-${group}-${release})
    endforeach()
    set_tests_properties(${name} PROPERTIES TIMEOUT 4800 FIXTURES_REQUIRED "${needs}" DEPENDS "${after}")
    if(arg_SETS)
        set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${arg_SETS})
    endif()
    if(arg_COST)
        set_tests_properties(${name} PROPERTIES COST ${arg_COST})
    endif()
endfunction()

set(builds)
set(after_builds)
# The groups of packages (stage_packages) a root is given after its base,
# in order; every_root names each group's test in every root, whether the
# release has the group's stages or not (an order on a test that is not
# there is none).
set(package_groups ${cross} dev fuzz windows)
set(every_root)
foreach(release IN LISTS supported)
    foreach(group IN LISTS package_groups)
        list(APPEND every_root debian-${release}.packages.${group})
    endforeach()
endforeach()

foreach(release IN LISTS supported)
    if(release STREQUAL this_release)
        set(stages dev asan fuzz autopkgtest ${cross})
    else()
        set(stages dev autopkgtest)
    endif()
    if(release STREQUAL windows_release)
        list(APPEND stages windows)
    endif()
    set(r debian-${release})
    # The root, first with what the long builds and the clean roots need,
    # then, while they run, with each group's packages (stage_packages),
    # so that a stage run alone installs only its own. One group at a time:
    # they share dpkg's lock. The emulated system, the longest of the
    # stages they let start, first.
    add_test(NAME ${r}.root COMMAND ${stage_log} ${r}.root light ${in_release} ${release} prepare --base ${stages})
    set_tests_properties(${r}.root PROPERTIES FIXTURES_SETUP root-base-${release} TIMEOUT 3600 COST 1000)
    set(previous)
    foreach(group IN LISTS package_groups)
        if(NOT group IN_LIST stages)
            continue()
        endif()
        add_test(NAME ${r}.packages.${group}
            COMMAND ${stage_log} ${r}.packages.${group} light ${in_release} ${release} prepare ${group})
        set_tests_properties(${r}.packages.${group} PROPERTIES FIXTURES_SETUP root-${group}-${release}
            FIXTURES_REQUIRED root-base-${release} DEPENDS "${previous}" TIMEOUT 3600 COST 900)
        set(previous ${r}.packages.${group})
    endforeach()
    # The clean roots the .debs are built and tested in.
    add_test(NAME ${r}.clean-roots COMMAND ${stage_log} ${r}.clean-roots light ${in_release} ${release} run bash -c
        "source scripts/packages.sh && source scripts/roots.sh && source scripts/clean-roots.sh &&
        root_tarball build ${release} . && root_tarball test ${release} &&
        for arch in ${cross}; do root_tarball build ${release} . $arch; done")
    set_tests_properties(${r}.clean-roots PROPERTIES FIXTURES_SETUP clean-roots-${release}
        FIXTURES_REQUIRED root-base-${release} TIMEOUT 3600 COST 800)

    set(package_needs clean-roots-${release})
    set(windows)
    set(windows_build)
    if("windows" IN_LIST stages)
        stage(${r}.windows-toolchain ${release} HEAVY COST 990 SETS windows-${release}
            COMMAND ./scripts/windows-toolchain)
        # It needs only the base, and comes before the other compiler-bound stages.
        set_tests_properties(${r}.windows-toolchain PROPERTIES DEPENDS "")
        stage(${r}.windows.build ${release} HEAVY COST 600 PACKAGES windows NEEDS windows-${release}
            SETS windows-build-${release} COMMAND ./scripts/build-windows --tests)
        stage(${r}.windows ${release} ISOLATED RESULTS PACKAGES windows NEEDS windows-build-${release}
            COMMAND ./scripts/stage windows)
        list(APPEND package_needs windows-${release})
        set(windows windows)
        set(windows_build ${r}.windows.build)
    endif()
    foreach(preset dev asan)
        if(preset IN_LIST stages)
            stage(${r}.${preset}.build ${release} HEAVY COST 600 PACKAGES dev SETS build-${preset}-${release}
                COMMAND ./scripts/stage build ${preset})
            list(APPEND builds ${r}.${preset}.build)
            stage(${r}.${preset} ${release} ISOLATED RESULTS PACKAGES dev NEEDS build-${preset}-${release}
                COMMAND ./scripts/stage ${preset})
        endif()
    endforeach()
    # Its fuzzers keep both processors busy for their minute: one stage.
    if("fuzz" IN_LIST stages)
        stage(${r}.fuzz ${release} ISOLATED HEAVY RESULTS COST 300 PACKAGES fuzz COMMAND ./scripts/stage fuzz)
        list(APPEND after_builds ${r}.fuzz)
    endif()
    # The Windows release's package stage leads to its autopkgtest, the end
    # of the longest chain.
    set(package_cost 500)
    if(release STREQUAL windows_release)
        set(package_cost 550)
    endif()
    stage(${r}.package ${release} ISOLATED HEAVY RESULTS COST ${package_cost} PACKAGES dev ${windows}
        NEEDS ${package_needs} AFTER ${windows_build} SETS packages-${release}
        COMMAND ./scripts/stage package ${windows})
    list(APPEND after_builds ${r}.package)
    # It installs from the archive: the machine's network.
    stage(${r}.autopkgtest ${release} RESULTS NEEDS clean-roots-${release} packages-${release}
        COMMAND ./scripts/stage autopkgtest)
    foreach(arch IN LISTS cross)
        if(NOT arch IN_LIST stages)
            continue()
        endif()
        # Its root is made with the network, the suite run without.
        stage(${r}.${arch}.suite-root ${release} SETS suite-root-${arch}-${release}
            COMMAND ./scripts/test-emulated --prepare ${arch})
        stage(${r}.${arch}.emulated ${release} ISOLATED HEAVY RESULTS COST 450 NEEDS suite-root-${arch}-${release}
            COMMAND ./scripts/stage emulated ${arch})
        list(APPEND after_builds ${r}.${arch}.emulated)
        # The emulated system, made once a week, is one long process under
        # emulation (its time: docs/packaging.md), so it starts early.
        stage(${r}.${arch}.system ${release} COST 700 PACKAGES ${arch} SETS system-${arch}-${release}
            COMMAND ./scripts/autopkgtest --prepare ${arch})
        stage(${r}.${arch}.autopkgtest ${release} TIMED RESULTS PACKAGES ${arch}
            NEEDS system-${arch}-${release} packages-${release}
            COMMAND ./scripts/stage autopkgtest ${arch})
    endforeach()
endforeach()
# The builds, short when little changed, come before the compiler-bound
# stages that hold a slot for minutes, so that their tests start at once
# (the Windows one, which waits for Qt, before its release's package stage).
foreach(test IN LISTS after_builds)
    set_property(TEST ${test} APPEND PROPERTY DEPENDS ${builds})
endforeach()
