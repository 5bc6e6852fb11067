// (wizard frame work in progress)
