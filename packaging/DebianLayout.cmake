# Runs inside CPack on the staged package tree, before the .deb is built: Debian's layout
# beyond GNUInstallDirs. The game finds its data from /usr/games as from /usr/bin (both one
# folder below /usr/share/citygame's parent).
set(root "${CPACK_TEMPORARY_DIRECTORY}/usr")
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/bin/citygame" "${root}/games/citygame")
file(REMOVE_RECURSE "${root}/bin")
# The copyright file holds both licences.
file(REMOVE "${root}/share/doc/citygame/LICENSE" "${root}/share/doc/citygame/LICENSE.DejaVu")
configure_file("${CPACK_GAME_CHANGELOG}" "${root}/share/doc/citygame/changelog" COPYONLY)
foreach(file share/man/man6/citygame.6 share/doc/citygame/changelog)
  execute_process(COMMAND gzip -9nf "${root}/${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
