# What a Windows user downloads, made by the target quorvel_windows_packages
# (./scripts/package): build/windows/packages/quorvel-VERSION-windows-x64.zip,
# the portable program, and quorvel-VERSION-windows-x64.msi, its installer
# (resources/quorvel.wxs, built with msitools' wixl). Both hold quorvel.exe,
# LICENSE.txt and THIRD-PARTY-NOTICES.txt.
#
# Both come out byte for byte the same from the same sources: every time in
# them is the release's (debian/changelog's date), the members are in a fixed
# order with fixed modes, and no time zone or locale reaches them.
find_program(ZIP zip REQUIRED)
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)
find_program(FAKETIME faketime REQUIRED)
find_program(DPKG_QUERY dpkg-query REQUIRED)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)

set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${changelog} -S Timestamp
    OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})
string(TIMESTAMP release_time "%Y-%m-%d %H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# The Windows Installer codes of this version: new with every version, the
# same for every build of one version. (The UpgradeCode, which never changes,
# is in the .wxs.)
set(code_namespace f9faaf52-7d90-48a1-9eb6-a7a30f7a8e68)
string(UUID product_code NAMESPACE ${code_namespace} NAME "product ${QUORVEL_DISPLAY_VERSION}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${code_namespace} NAME "package ${QUORVEL_DISPLAY_VERSION}" TYPE SHA1 UPPER)

# The third-party notices: what is linked into quorvel.exe, from which Debian
# source package, under which licence, then Debian's copyright files of those
# source packages (each licence's text and every copyright holder, the code
# Qt bundles included) and the LGPL and GPL texts.
function(debian_version package field out)
    execute_process(COMMAND ${DPKG_QUERY} -W -f=\${${field}} ${package}
        OUTPUT_VARIABLE version COMMAND_ERROR_IS_FATAL ANY)
    set(${out} ${version} PARENT_SCOPE)
endfunction()
debian_version(qt6-base-dev source:Version QT_DEBIAN_VERSION)
debian_version(libsodium-dev source:Version SODIUM_DEBIAN_VERSION)
debian_version(g++-mingw-w64-x86-64-posix Version GCC_DEBIAN_VERSION)
debian_version(g++-mingw-w64-x86-64-posix source:Version GCC_SOURCE_VERSION)
debian_version(mingw-w64-x86-64-dev source:Version MINGW_DEBIAN_VERSION)
set(QT_VERSION ${Qt6_VERSION})

set(packaging ${PROJECT_BINARY_DIR}/packaging)
set(notices ${packaging}/THIRD-PARTY-NOTICES.txt)
configure_file(${PROJECT_SOURCE_DIR}/resources/third-party-notices.txt.in ${notices}.head @ONLY)
file(READ ${notices}.head notices_text)
foreach(entry
        "qt6-base ${QT_DEBIAN_VERSION}|/usr/share/doc/qt6-base-dev/copyright"
        "libsodium ${SODIUM_DEBIAN_VERSION}|/usr/share/doc/libsodium-dev/copyright"
        "gcc-mingw-w64 ${GCC_SOURCE_VERSION}|/usr/share/doc/gcc-mingw-w64-base/copyright"
        "mingw-w64 ${MINGW_DEBIAN_VERSION}|/usr/share/doc/mingw-w64-x86-64-dev/copyright"
        "GNU Lesser General Public License, version 3|/usr/share/common-licenses/LGPL-3"
        "GNU General Public License, version 3|/usr/share/common-licenses/GPL-3")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 title)
    list(GET entry 1 file)
    file(READ ${file} text)
    if(file MATCHES "/copyright$")
        set(title "Debian's copyright file of the source package ${title}")
    endif()
    string(LENGTH "${title}" width)
    string(REPEAT "=" ${width} rule)
    string(APPEND notices_text "\n\n${rule}\n${title}\n${rule}\n\n${text}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endforeach()
# Rewritten only when it changes, so that a reconfigure repackages nothing.
file(WRITE ${notices}.new "${notices_text}")
configure_file(${notices}.new ${notices} COPYONLY)

set(packages ${PROJECT_BINARY_DIR}/packages)
set(stage ${packaging}/stage)
set(base quorvel-${QUORVEL_DISPLAY_VERSION}-windows-x64)
set(zip ${packages}/${base}.zip)
set(msi ${packages}/${base}.msi)
set(members quorvel.exe LICENSE.txt THIRD-PARTY-NOTICES.txt)
set(wxs ${PROJECT_SOURCE_DIR}/resources/quorvel.wxs)
add_custom_command(OUTPUT ${zip} ${msi}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip} ${msi}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${packages}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quorvel> ${notices} ${QUORVEL_ICO} ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
    COMMAND chmod 0755 ${stage}/quorvel.exe
    COMMAND chmod 0644 ${stage}/LICENSE.txt ${stage}/THIRD-PARTY-NOTICES.txt ${stage}/quorvel.ico
    COMMAND touch -d @${release_epoch} ${stage}/quorvel.exe ${stage}/LICENSE.txt ${stage}/THIRD-PARTY-NOTICES.txt
            ${stage}/quorvel.ico
    # -X: no owner or extra time fields; zip's times are local, hence UTC.
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q ${zip} ${members}
    # wixl, which finds the files only in the folder it runs in, stamps the
    # database with the clock's time and a random package code: its clock is
    # stopped at the release time (-f: without it faketime's clock runs on from
    # there, and a slow machine stamps a later second), and msibuild then sets
    # this version's package code.
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f ${release_time}
            ${WIXL} --arch x64 -D Version=${QUORVEL_RELEASE_VERSION} -D ProductCode=${product_code} -o ${msi} ${wxs}
    COMMAND ${MSIBUILD} ${msi} -s "Quorvel ${QUORVEL_DISPLAY_VERSION}" "The Quorvel developers" "x64;1033"
            "{${package_code}}"
    DEPENDS quorvel ${notices} ${QUORVEL_ICO} ${PROJECT_SOURCE_DIR}/LICENSE ${wxs}
    COMMENT "Windows packages: ${base}.zip and ${base}.msi" VERBATIM)
add_custom_target(quorvel_windows_packages DEPENDS ${zip} ${msi})
