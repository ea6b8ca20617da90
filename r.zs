alert 1
wait 61
quit
