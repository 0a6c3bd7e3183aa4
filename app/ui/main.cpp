/*
 * Passes the command line to COstrelApp::Run, whose result becomes the exit code.
 */
#include "app/ui/OstrelApp.h"

int main(int argc, char** argv)
{
    return COstrelApp::Run(argc, argv);
}
