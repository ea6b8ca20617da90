# Demo of the answer ball, run headless by scripts/run when there is no display.
# Presses "Don't show" on the disclaimer (the tap lands on the ball when it is already off),
# shakes, and takes a picture while the answer shows.
tap 308 247
wait 1.2
shake
wait 1.7
screenshot build/release/demo/ball.png
wait 3
quit
