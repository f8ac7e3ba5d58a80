int main() { return 0; }  // replaced by the terminal front end
