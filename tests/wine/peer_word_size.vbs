' A peer that answers with the word size of its own process as its exit code: 32 or 64.
If CreateObject("WScript.Shell").Environment("PROCESS")("PROCESSOR_ARCHITECTURE") = "AMD64" Then WScript.Quit 64
WScript.Quit 32
