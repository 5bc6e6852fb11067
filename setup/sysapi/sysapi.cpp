// The system-call table.
