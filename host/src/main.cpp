/*
 * Entry point: passes the arguments and the program's default seams to demarrer, which never
 * returns.
 */
#include "demarrage/demarrage.hpp"

int main(int argc, char** argv) {
    velmar::demarrage::demarrer(argc, argv, velmar::demarrage::coutures_programme());
}
