// The size of the screen as the document's window reports it.
return {width: screen.width, height: screen.height};
