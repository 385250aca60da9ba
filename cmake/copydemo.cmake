# Copies the demo catalog beside the program when no catalog is there yet.
if(NOT EXISTS "${DST}/bookcase.ini")
  file(COPY "${SRC}/" DESTINATION "${DST}")
endif()
