// The fleet table sorted by a click on its heading and filtered as one types;
// without this file the same is done by the server through the links and the form.
"use strict";
document.addEventListener("DOMContentLoaded", function () {
  var table = document.getElementById("fleet");
  if (!table) return;
  var body = table.tBodies[0];
  var filter = document.getElementById("filter");
  var count = document.getElementById("count");
  function applyFilter() {
    var needle = (filter.value || "").toLowerCase();
    var shown = 0;
    for (var i = 0; i < body.rows.length; i++) {
      var row = body.rows[i];
      var text = (row.cells[0].textContent + " " + row.cells[1].textContent).toLowerCase();
      var visible = text.indexOf(needle) !== -1;
      row.hidden = !visible;
      if (visible) shown++;
    }
    if (count) count.textContent = String(shown);
  }
  if (filter) filter.addEventListener("input", applyFilter);
  var heads = table.tHead.rows[0].cells;
  for (var c = 0; c < heads.length; c++) {
    (function (column) {
      var link = heads[column].querySelector("a");
      var target = link || heads[column];
      var ascending = true;
      target.addEventListener("click", function (event) {
        event.preventDefault();
        var rows = Array.prototype.slice.call(body.rows);
        rows.sort(function (a, b) {
          var x = a.cells[column].textContent, y = b.cells[column].textContent;
          var nx = parseFloat(x), ny = parseFloat(y);
          var r = (!isNaN(nx) && !isNaN(ny) && column >= 3) ? nx - ny : x.localeCompare(y, "ru");
          return ascending ? r : -r;
        });
        ascending = !ascending;
        rows.forEach(function (row) { body.appendChild(row); });
      });
    })(c);
  }
});
