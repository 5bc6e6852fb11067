// (the component tree of the folder page)
