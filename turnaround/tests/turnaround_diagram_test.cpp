// The turnaround diagram, on the headless screen.
