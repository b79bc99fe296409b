// The program that precompiles the headers every suite shares: the test
// entry point of testsupport with no test in it.
