# Which tests take turns on the shared desktop. Tests that open windows on the shared display,
# move the pointer, type, or play into or record from the shared sound server take the one
# "desktop" lock; the name says so (*_x11_test, *_pulse_test). A test whose source uses the
# shared desktop under another name stops the configuration, so that no such test runs beside
# one that holds the lock.

# What marks a source as a user of the shared display or sound server.
set(ZORVIK_SHARED_DESKTOP_MARKS
    "getenv\\(\"(DISPLAY|PULSE_SERVER)\"\\)|xdotool|support/(desktop_fixture|status_notifier_bus)\\.h|TestWindow|paplay|parec|system_input_hooks\\(")

# Sets `out` to the test property arguments that make test `name` (from `src`) take its turn, or
# fails the configuration naming the source.
function(zorvik_desktop_turn src name out)
  set(lock "")
  if(name MATCHES "_(x11|pulse)_test$")
    set(lock RESOURCE_LOCK desktop)
  else()
    file(READ ${src} body)
    string(REGEX MATCH "${ZORVIK_SHARED_DESKTOP_MARKS}" mark "${body}")
    if(mark)
      message(FATAL_ERROR "${src} uses the shared desktop (\"${mark}\") without taking turns: name it "
                          "*_x11_test or *_pulse_test")
    endif()
  endif()
  set(${out} ${lock} PARENT_SCOPE)
endfunction()

# `cmake -DTURN_SOURCE=file -P desktop_turns.cmake` classifies one file, for the check's own test.
if(CMAKE_SCRIPT_MODE_FILE AND TURN_SOURCE)
  get_filename_component(turn_name ${TURN_SOURCE} NAME_WE)
  zorvik_desktop_turn(${TURN_SOURCE} ${turn_name} turn)
  message(STATUS "turn: ${turn}")
endif()
