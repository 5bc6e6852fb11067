// Path text helpers without system calls (host and Windows trees).
