// Linked with every object of one layer and only the layers below it: a
// layer that calls up into a higher one leaves a symbol undefined here.
int main() { return 0; }
