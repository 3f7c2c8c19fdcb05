# Runs the example program as its comment shows it, with the module directory the build
# gives the library (no ICV_MODULE_DIR), and checks its output bytes, exit status and
# message. -DPROGRAM=...
cmake_minimum_required(VERSION 3.25)

function(check text expected_status expected_hex expected_error)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=ICV_MODULE_DIR "${PROGRAM}" "${text}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(HEX "${out}" hex)
    if(NOT status STREQUAL expected_status OR NOT hex STREQUAL expected_hex
       OR NOT err MATCHES "${expected_error}")
        message(SEND_ERROR "convert_string on \"${text}\": status ${status}, output ${hex}, "
                "message \"${err}\"; expected status ${expected_status}, output "
                "${expected_hex}, message matching \"${expected_error}\"")
    endif()
endfunction()

# 44 bytes of output through the program's 16-byte buffer; the text ends in Korean, so the
# closing SI comes from the call without input.
check("한국어 text와 English, 안녕하세요" 0
      "1b2429430e475131393e6e0f20746578740e3f4d0f20456e676c6973682c200e3e483367474f3c3c3f640f"
      "^$")
check("plain ASCII" 0 "706c61696e204153434949" "^$")
# Input that is not UTF-8: what came before it is written, and the message names the byte.
string(ASCII 97 255 98 invalid)
check("${invalid}" 1 "61" "^convert_string: .* at byte 1\n$")
# A text cut inside a character (the first two bytes of a three-byte syllable).
string(ASCII 234 176 cut)
check("가${cut}" 1 "1b2429430e3021" "^convert_string: .* at byte 3\n$")
