// mutool run mutool_incremental.js IN.pdf OUT.pdf (make_golden.sh): gives the document a title
// and a new object, and saves the change as an incremental update appended to the file.
var doc = new PDFDocument(scriptArgs[0]);
var info = doc.getTrailer().Info;
info.Title = doc.newString("Updated by mutool");
info.Note = doc.addObject(doc.newString("an object added by the update"));
doc.save(scriptArgs[1], "incremental");
