# Feeds one input that once crashed, hung or was misread (most found by fuzzing, see
# docs/fuzzing.md) through the real executable and checks the one clear message.
#   cmake -DKERBSIDE=exe -DMODE=scene|scenario -DFILE=input -DEXPECT=text [-DMAKE=kind -DWORK=dir]
#     -P fuzz_regression.cmake
# MAKE builds inputs that cannot live in the source tree under WORK first: "fifo" (a scene whose
# prefab is a pipe nobody writes), "deep" (a scene nested 100000 deep), "scenes_fifo" (a
# scenario whose scene list names a pipe).
if(DEFINED MAKE)
  file(MAKE_DIRECTORY ${WORK})
  set(pipe ${WORK}/${MAKE}.pipe)
  file(REMOVE ${pipe})
  if(MAKE STREQUAL "fifo" OR MAKE STREQUAL "scenes_fifo")
    execute_process(COMMAND mkfifo ${pipe} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "mkfifo ${pipe} failed")
    endif()
  endif()
  if(MAKE STREQUAL "fifo")
    set(FILE ${WORK}/fifo.json)
    file(WRITE ${FILE} "{\"name\": \"x\", \"objects\": [{\"name\": \"P\", \"prefab\": \"fifo.pipe\"}]}")
  elseif(MAKE STREQUAL "scenes_fifo")
    set(FILE ${WORK}/scenes_fifo.json)
    file(WRITE ${FILE} "{\"scenes\": [\"scenes_fifo.pipe\"], \"steps\": [{\"load\": \"scenes_fifo\"}]}")
  elseif(MAKE STREQUAL "deep")
    set(FILE ${WORK}/deep.json)
    string(REPEAT "[" 100000 open)
    string(REPEAT "]" 100000 close)
    file(WRITE ${FILE} "{\"name\": \"x\", \"objects\": [${open}${close}]}")
  else()
    message(FATAL_ERROR "unknown MAKE ${MAKE}")
  endif()
endif()

if(MODE STREQUAL "scene")
  execute_process(COMMAND ${KERBSIDE} --headless --scene ${FILE} --seconds 0
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  set(want_rc 2)
  # One line: kerbside: scene error: FILE[: object "O"][: field "F"]: expected E, found F
  set(shape "^kerbside: scene error: [^\n]+: expected [^\n]+, found [^\n]+\n$")
  set(text "${err}")
elseif(MODE STREQUAL "scenario")
  execute_process(COMMAND ${KERBSIDE} --scenario ${FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  set(want_rc 1)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" file_re "${FILE}")
  set(shape "^FAIL ${file_re}: step [0-9]+: [^\n]+: expected [^\n]+, found [^\n]+\n0 passed, 1 failed\n$")
  set(text "${out}")
else()
  message(FATAL_ERROR "MODE must be scene or scenario")
endif()

if(NOT rc STREQUAL "${want_rc}")
  message(FATAL_ERROR "exit ${rc}, expected ${want_rc}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT text MATCHES "${shape}")
  message(FATAL_ERROR "not the one clear message:\n${text}")
endif()
string(FIND "${text}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the message lacks \"${EXPECT}\":\n${text}")
endif()
