// The application core's parts live in the files beside this one.
