# trm_layer(<target> FOLDER <folder under src> [EXECUTABLE] [FILES base...] [EXCLUDE base...]
#           [EXTRA_SOURCES file...] [LINKS target...])
#
# Builds one layer from src/<folder>: the .cpp files and headers whose base names are
# listed in FILES (all when FILES is not given), less those in EXCLUDE. Its headers are
# published as "<folder>/<name>.h" through forwarding headers in a folder of the target's
# own, so a target sees exactly the headers of its own layer and of the targets it links:
# an include against the layer direction finds no file and fails to compile.
function(trm_layer target)
  cmake_parse_arguments(LAYER "EXECUTABLE" "FOLDER" "FILES;EXCLUDE;EXTRA_SOURCES;LINKS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${LAYER_FOLDER})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  set(kept_sources)
  set(kept_headers)
  foreach(file IN LISTS sources headers)
    get_filename_component(base ${file} NAME_WE)
    if(LAYER_FILES AND NOT base IN_LIST LAYER_FILES)
      continue()
    endif()
    if(base IN_LIST LAYER_EXCLUDE)
      continue()
    endif()
    if(file MATCHES "\\.cpp$")
      list(APPEND kept_sources ${file})
    else()
      list(APPEND kept_headers ${file})
    endif()
  endforeach()

  set(published ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(header IN LISTS kept_headers)
    get_filename_component(name ${header} NAME)
    file(CONFIGURE OUTPUT ${published}/${LAYER_FOLDER}/${name}
         CONTENT "#include \"${header}\"\n" @ONLY)
  endforeach()

  if(LAYER_EXECUTABLE)
    add_executable(${target} ${kept_sources} ${kept_headers} ${LAYER_EXTRA_SOURCES})
    target_include_directories(${target} PRIVATE ${published})
    target_link_libraries(${target} PRIVATE ${LAYER_LINKS})
  else()
    add_library(${target} STATIC ${kept_sources} ${kept_headers} ${LAYER_EXTRA_SOURCES})
    target_include_directories(${target} PUBLIC ${published})
    target_link_libraries(${target} PUBLIC ${LAYER_LINKS})
  endif()
endfunction()
