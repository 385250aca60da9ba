# Copies the demo catalog beside the program when no catalog is there yet.
# Git keeps no empty directories, so the demo's empty folders hold a .gitkeep,
# which is no part of the catalog.
if(NOT EXISTS "${DST}/bookcase.ini")
  file(COPY "${SRC}/" DESTINATION "${DST}")
  file(GLOB_RECURSE keeps "${DST}/cabinets/*/.gitkeep")
  if(keeps)
    file(REMOVE ${keeps})
  endif()
endif()
