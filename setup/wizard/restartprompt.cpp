// (the restart prompt, shown by start-up after the wizard)
