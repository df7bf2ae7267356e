# Fills the menu entry at install time, when the prefix is known.
# Exec holds the path as one argument: quoted where the prefix has a space
# or another of the entry's reserved characters, and there " ` $ and a
# backslash take a backslash; a literal % is %%; the entry's own string
# escaping then doubles every backslash (in TryExec too).
set(KETOBA_BINDIR "${CMAKE_INSTALL_PREFIX}/${KETOBA_BINDIR_NAME}")
set(program "${KETOBA_BINDIR}/ketoba")
string(REPLACE "\\" "\\\\" KETOBA_TRY_EXEC "${program}")
set(quoted "${program}")
if(program MATCHES "[ \t\n\"'\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\\\"`$])" "\\\\\\1" quoted "${program}")
    set(quoted "\"${quoted}\"")
endif()
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" KETOBA_EXEC "${quoted}")
# Each install fills its own copy, so that installs to several prefixes at
# once (the tests do) never read one another's half-written file.
string(MD5 place "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(filled "${KETOBA_DESKTOP_FILLED}/${place}/ketoba.desktop")
configure_file("${KETOBA_DESKTOP_IN}" "${filled}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KETOBA_APPLICATIONS_NAME}" TYPE FILE FILES "${filled}")
